// The walk over the loan ledger gxloans.dat that debt collection makes in maintenance: every
// record from the first to the last, read in blocks.
#pragma once

#include <functional>

#include "bank/ledger.h"
#include "storage/file.h"
#include "storage/trouble.h"

namespace bank {

// Hands each record of the open ledger to visit in order, with its trader number (records
// past trader number 32767 belong to nobody and are not visited). visit may write back the
// record it is given, and no other. The walk ends at the first record that cannot be read,
// which is reported; a ledger whose length cannot be had is reported and not walked.
void walk_ledger(storage::File& ledger, storage::Trouble& trouble,
                 const std::function<void(int number, const LoanRecord& loan)>& visit);

}  // namespace bank
