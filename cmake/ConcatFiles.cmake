# cmake -DOUT=<file> -DIN=<a;b;...> -P ConcatFiles.cmake : OUT = the files of IN, one after
# another, separated by a blank line.
file(WRITE ${OUT}.part "")
foreach(_f ${IN})
    file(READ ${_f} _text)
    string(STRIP "${_text}" _text)
    file(APPEND ${OUT}.part "${_text}\n\n")
endforeach()
file(RENAME ${OUT}.part ${OUT})
