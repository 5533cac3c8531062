# QL_SANITIZE builds every target under a run-time checker: "address,undefined"
# (AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer) or "thread"
# (ThreadSanitizer). The checkers' options reach every test through its
# environment (ql_sanitizer_test_environment), and so the programs the tests start.
set(QL_SANITIZE "" CACHE STRING "Run-time checkers of every target: empty, address,undefined or thread")
set_property(CACHE QL_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")

set(QL_SANITIZER_ENVIRONMENT)
set(ql_sanitizer_files ${PROJECT_SOURCE_DIR}/tests/sanitizers)
if(QL_SANITIZE STREQUAL "")
  return()
elseif(QL_SANITIZE STREQUAL "address,undefined")
  # A report of undefined behaviour ends the program, so that it fails the test.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  set(QL_SANITIZER_ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      "LSAN_OPTIONS=suppressions=${ql_sanitizer_files}/lsan.supp")
elseif(QL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  set(QL_SANITIZER_ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${ql_sanitizer_files}/tsan.supp:halt_on_error=1:second_deadlock_stack=1")
else()
  message(FATAL_ERROR "QL_SANITIZE is \"${QL_SANITIZE}\"; it takes nothing, \"address,undefined\" or \"thread\"")
endif()
