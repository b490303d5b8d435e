# zlib makes the deflate streams of the sheets copied block by block.
find_package(ZLIB REQUIRED)
ostan_add_test(test_workbook
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkbookTest.cpp ${CMAKE_SOURCE_DIR}/tests/TestMain.cpp
  LIBS ostanhost PkgConfig::LIBZIP ZLIB::ZLIB LABELS unit)
target_compile_definitions(test_workbook PRIVATE OSTAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
