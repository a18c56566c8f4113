# cmake -DIN=FILE -DOUT=FILE.gz [-DVERSION=V] -P compress_doc.cmake: a
# document compressed as Debian ships them (gzip -9n: no name, no time
# stamp); with VERSION, a manual page gets it in its .TH line.
file(READ ${IN} text)
if(DEFINED VERSION)
  string(REGEX REPLACE "(\\.TH [^\n]* \"Korvan II )[^\"]*\"" "\\1${VERSION}\"" text "${text}")
endif()
string(REGEX REPLACE "\\.gz$" "" plain ${OUT})
file(WRITE ${plain} "${text}")
execute_process(COMMAND gzip -9nf ${plain} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${plain} failed")
endif()
