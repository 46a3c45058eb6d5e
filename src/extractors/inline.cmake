# Places the shared reading rules into one extractor: the marker line becomes the rules' text.
#   cmake -DSHARED=<shared.js> -DSOURCE=<name.js> -DOUT=<out.js> -P inline.cmake
file(READ "${SHARED}" shared)
file(READ "${SOURCE}" source)
string(FIND "${source}" "/* @shared-rules */" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} has no shared-rules marker")
endif()
string(REPLACE "/* @shared-rules */" "${shared}" text "${source}")
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
