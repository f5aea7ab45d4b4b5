# MinGW's libstdc++ defines std::type_info::operator== out of line (tinfo.o),
# while GCC 12's <typeinfo> also defines it inline in C++23 mode. At -Os the
# inline one is not always inlined, its COMDAT copy meets tinfo.o's plain
# definition, and the link fails with a duplicate definition (the release
# preset's MinSizeRel showed it first). A small program that compares
# type_info objects out of line is linked at -Os to find out whether this
# toolchain has the fault; if it has, cmake/libstdcxx-typeinfo/typeinfo is put
# in front of the library's header for every target, which makes the inline
# definition always inlined as later libstdc++ does, and the probe must link.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

set(_typeinfo_probe [=[
#include <memory>
#include <typeinfo>
bool same(const std::type_info& a, const std::type_info& b) { return a == b; }
bool either(const std::type_info& a, const std::type_info& b) { return a == b || a == typeid(long); }
int main(int argc, char**) {
  auto shared = std::make_shared<int>(argc);
  return same(typeid(int), typeid(argc)) + either(typeid(long), typeid(*shared));
}
]=])

if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_FLAGS "-Os")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("${_typeinfo_probe}" TESMARIND_TYPEINFO_EQUALITY_LINKS)
  if(NOT TESMARIND_TYPEINFO_EQUALITY_LINKS)
    set(_shim ${CMAKE_CURRENT_LIST_DIR}/libstdcxx-typeinfo)
    set(CMAKE_REQUIRED_INCLUDES ${_shim})
    check_cxx_source_compiles("${_typeinfo_probe}" TESMARIND_TYPEINFO_EQUALITY_LINKS_WITH_FIX)
    if(NOT TESMARIND_TYPEINFO_EQUALITY_LINKS_WITH_FIX)
      message(FATAL_ERROR "This toolchain's std::type_info::operator== is defined twice at -Os and "
                          "cmake/libstdcxx-typeinfo does not mend it; see cmake/typeinfo_equality.cmake")
    endif()
    message(STATUS "libstdc++ <typeinfo>: type_info equality made always inline (out-of-line copies clash with tinfo.o)")
    include_directories(BEFORE SYSTEM ${_shim})
  endif()
  cmake_pop_check_state()
endif()
