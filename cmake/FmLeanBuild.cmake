# Lean builds. Most of a compilation here is spent reading Qt's headers, so:
#
# - Precompiled headers (FM_PCH): the Qt headers the code uses most are
#   compiled once per kind of target and shared (REUSE_FROM) by every target
#   of that kind. A precompiled header is only taken by a compilation with
#   the same position-independence (-fPIC for libraries, -fPIE for programs)
#   and no macro of its own defined otherwise, hence four kinds: libraries
#   and tests, each with and without widgets. QtTest's headers stay out:
#   they read QT_TESTCASE_BUILDDIR, which every test folder defines anew.
# - Unity builds (FM_UNITY): the sources of a library compiled together.
#
# Both are on for a build without a compiler cache (a fresh machine). With
# one (CMAKE_CXX_COMPILER_LAUNCHER, ccache) they are off unless asked for:
# the cache then does the saving, and it shares objects between build
# folders and checkouts, which a precompiled header or a unity source, both
# naming their build folder, would keep it from doing.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(fm_lean_default OFF)
else()
  set(fm_lean_default ON)
endif()
option(FM_PCH "Precompile the Qt headers, shared by the targets of one kind" ${fm_lean_default})
option(FM_UNITY "Compile the sources of each library together (unity build)" ${fm_lean_default})
set(CMAKE_UNITY_BUILD ${FM_UNITY})

if(FM_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  # ccache caches compilations that take a precompiled header only when told
  # that it cannot see the macros and time stamps the header holds.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  endif()
endif()

set(fm_pch_core
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash>
    <QList> <QMap> <QObject> <QRegularExpression> <QString> <QStringList> <QTextStream> <QTimer>)
set(fm_pch_gui
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QFrame> <QHeaderView> <QLabel>
    <QLineEdit> <QMessageBox> <QPainter> <QPushButton> <QRadioButton> <QStyle> <QTableView>
    <QToolButton> <QWidget>)
# The tests include <QtTest>, which includes all of Qt Core.
set(fm_pch_test <QtCore>)

if(FM_PCH)
  set(src ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
  add_library(fmpch_lib_core STATIC EXCLUDE_FROM_ALL ${src})
  target_link_libraries(fmpch_lib_core PRIVATE Qt6::Core)
  target_precompile_headers(fmpch_lib_core PRIVATE ${fm_pch_core})
  add_library(fmpch_lib_gui STATIC EXCLUDE_FROM_ALL ${src})
  target_link_libraries(fmpch_lib_gui PRIVATE Qt6::Widgets)
  target_precompile_headers(fmpch_lib_gui PRIVATE ${fm_pch_core} ${fm_pch_gui})
  if(FM_TESTS)
    # Programs, as the tests are (-fPIE); linked, but never run.
    set(src ${CMAKE_CURRENT_LIST_DIR}/pch-main.cpp)
    add_executable(fmpch_test_core EXCLUDE_FROM_ALL ${src})
    target_link_libraries(fmpch_test_core PRIVATE Qt6::Core)
    target_precompile_headers(fmpch_test_core PRIVATE ${fm_pch_core} ${fm_pch_test})
    add_executable(fmpch_test_gui EXCLUDE_FROM_ALL ${src})
    target_link_libraries(fmpch_test_gui PRIVATE Qt6::Widgets)
    target_precompile_headers(fmpch_test_gui PRIVATE ${fm_pch_core} ${fm_pch_gui} ${fm_pch_test})
  endif()
  set_target_properties(fmpch_lib_core fmpch_lib_gui PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  if(TARGET fmpch_test_core)
    set_target_properties(fmpch_test_core fmpch_test_gui PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  endif()
endif()

# Gives the libraries named after KIND (core: Qt Core only; gui: with widgets)
# the shared precompiled header of their kind. Tests take theirs in fm_add_test.
function(fm_lean_libraries kind)
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      continue()
    endif()
    set_property(TARGET ${target} PROPERTY FM_PCH_KIND ${kind})
    if(FM_UNITY)
      # GCC takes a source's anonymous-namespace types inside a unity source
      # for a header's, and warns of a type no other source can see anyway.
      target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    if(FM_PCH)
      target_precompile_headers(${target} REUSE_FROM fmpch_lib_${kind})
    endif()
  endforeach()
endfunction()

# The precompiled header of a test program linking LIBS: with widgets when
# one of them has them.
function(fm_lean_test target)
  if(NOT FM_PCH)
    return()
  endif()
  set(kind core)
  foreach(lib IN LISTS ARGN)
    if(lib STREQUAL "Qt6::Widgets")
      set(kind gui)
    elseif(TARGET ${lib})
      get_target_property(lib_kind ${lib} FM_PCH_KIND)
      if(lib_kind STREQUAL "gui")
        set(kind gui)
      endif()
    endif()
  endforeach()
  target_precompile_headers(${target} REUSE_FROM fmpch_test_${kind})
endfunction()
