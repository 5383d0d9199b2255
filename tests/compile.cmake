# Names of built-in atoms and primitives are checked by the compiler: a misspelt atom
# name, or a primitive table entry whose name is not a built-in primitive, fails the build.
foreach(variant NAME_OK MISSPELT_ATOM NOT_A_PRIMITIVE)
  add_test(NAME compile.builtin_names.${variant}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -D${variant}
            -I${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/compile/builtin_names.cpp)
endforeach()
set_tests_properties(compile.builtin_names.MISSPELT_ATOM compile.builtin_names.NOT_A_PRIMITIVE
  PROPERTIES WILL_FAIL TRUE)
