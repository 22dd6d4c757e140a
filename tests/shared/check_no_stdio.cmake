# The shared library writes nowhere: it imports no stdio function (the
# program listing of the regex tests lives in the test support code).
#   cmake -DLIB=<libzelch.so> -P check_no_stdio.cmake
execute_process(COMMAND nm -D --undefined-only ${LIB} OUTPUT_VARIABLE undefined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[ \t]U [A-Za-z_0-9]+" rows "${undefined}")
if(NOT rows)
  message(FATAL_ERROR "no undefined symbols read from ${LIB}: nm output not understood")
endif()
foreach(row IN LISTS rows)
  string(REGEX REPLACE ".*U " "" name "${row}")
  if(name MATCHES "^(v?s?n?printf|v?fprintf|puts|fputs|fputc|putc|putchar|fwrite|fopen|fclose|fflush|perror|stdout|stderr|__printf_chk|__fprintf_chk|__vsnprintf_chk|__snprintf_chk)$")
    message(FATAL_ERROR "${LIB} imports the stdio function ${name}")
  endif()
endforeach()
