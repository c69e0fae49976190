#pragma once
int datatrim_main();
