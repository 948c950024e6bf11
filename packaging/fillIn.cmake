# cmake -DTEMPLATE=FILE -DPLACEHOLDER=TEXT -DVALUE=FILE -DOUTPUT=FILE -P fillIn.cmake
# Writes TEMPLATE to OUTPUT with each PLACEHOLDER replaced by the text of VALUE: the build fills
# a configured file with a text the built program wrote.
file(READ "${TEMPLATE}" text)
file(READ "${VALUE}" value)
string(FIND "${text}" "${PLACEHOLDER}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${TEMPLATE} holds no ${PLACEHOLDER}")
endif()
string(REPLACE "${PLACEHOLDER}" "${value}" text "${text}")
file(WRITE "${OUTPUT}.new" "${text}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
