# Copies the text file IN to OUT with CR LF line ends, for Windows (a line already ending in
# CR LF keeps its one CR). Run as: cmake -DIN=... -DOUT=... -P cmake/crlf.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
