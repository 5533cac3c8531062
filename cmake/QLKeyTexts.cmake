# ql_key_text_literal(<var> <bytes>): checks that the key text in <var> has
# exactly <bytes> bytes and sets <var>_LITERAL to it as a C string literal of
# hexadecimal escapes, so that any byte survives into the generated header.
function(ql_key_text_literal var bytes)
  string(LENGTH "${${var}}" length)
  if(NOT length EQUAL bytes)
    message(FATAL_ERROR "${var} must be exactly ${bytes} bytes long (it has ${length})")
  endif()
  string(HEX "${${var}}" hex)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  set(${var}_LITERAL "\"${escaped}\"" PARENT_SCOPE)
endfunction()
