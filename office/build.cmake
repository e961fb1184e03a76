# The LibreOffice backend (UNO over a pipe) and the two templates beside the
# program, word.doc and Excel.xls, made from the flat ODF sources in data/.

set(LINTORA_LO_PROGRAM /usr/lib/libreoffice/program)
set(LINTORA_LO_SDK /usr/lib/libreoffice/sdk)
set(LINTORA_SOFFICE ${LINTORA_LO_PROGRAM}/soffice)

if(EXISTS ${LINTORA_LO_SDK}/bin/cppumaker AND EXISTS ${LINTORA_LO_SDK}/include/sal/config.h
   AND EXISTS ${LINTORA_LO_PROGRAM}/types/offapi.rdb)
  # The API headers the backend includes, made by cppumaker (with the types
  # they depend on) once per list of types.
  set(uno_types
    com.sun.star.uno.DeploymentException
    com.sun.star.uno.XComponentContext
    com.sun.star.awt.XTopWindow
    com.sun.star.awt.XWindow
    com.sun.star.beans.PropertyValue
    com.sun.star.beans.XPropertySet
    com.sun.star.bridge.BridgeFactory
    com.sun.star.bridge.XBridge
    com.sun.star.bridge.XBridgeFactory2
    com.sun.star.connection.Connector
    com.sun.star.connection.NoConnectException
    com.sun.star.connection.XConnection
    com.sun.star.connection.XConnector
    com.sun.star.container.XEnumeration
    com.sun.star.container.XEnumerationAccess
    com.sun.star.container.XIndexAccess
    com.sun.star.container.XNameAccess
    com.sun.star.container.XNamed
    com.sun.star.frame.Desktop
    com.sun.star.frame.ModuleManager
    com.sun.star.frame.XComponentLoader
    com.sun.star.frame.XController
    com.sun.star.frame.XDesktop2
    com.sun.star.frame.XFrame
    com.sun.star.frame.XFrames
    com.sun.star.frame.XFramesSupplier
    com.sun.star.frame.XModel
    com.sun.star.frame.XModuleManager2
    com.sun.star.frame.XStorable
    com.sun.star.frame.XTitle
    com.sun.star.lang.DisposedException
    com.sun.star.lang.XComponent
    com.sun.star.lang.XMultiComponentFactory
    com.sun.star.lang.XMultiServiceFactory
    com.sun.star.sheet.XCellRangeData
    com.sun.star.sheet.XSpreadsheet
    com.sun.star.sheet.XSpreadsheetDocument
    com.sun.star.sheet.XSpreadsheets
    com.sun.star.table.CellContentType
    com.sun.star.table.XCell
    com.sun.star.table.XCellRange
    com.sun.star.table.XTableColumns
    com.sun.star.table.XTableRows
    com.sun.star.text.ControlCharacter
    com.sun.star.text.XTextTable
    com.sun.star.text.XBookmarksSupplier
    com.sun.star.text.XParagraphCursor
    com.sun.star.text.XText
    com.sun.star.text.XTextContent
    com.sun.star.text.XTextCursor
    com.sun.star.text.XTextDocument
    com.sun.star.text.XTextRange
    com.sun.star.text.XTextRangeCompare
    com.sun.star.util.XCloseable
    com.sun.star.util.XModifiable)
  set(uno_gen ${CMAKE_BINARY_DIR}/office-uno-headers)
  string(SHA1 uno_types_hash "${uno_types}")
  set(uno_stamp ${uno_gen}/types.sha1)
  set(uno_done "")
  if(EXISTS ${uno_stamp})
    file(READ ${uno_stamp} uno_done)
  endif()
  if(NOT uno_done STREQUAL uno_types_hash)
    file(REMOVE_RECURSE ${uno_gen})
    file(MAKE_DIRECTORY ${uno_gen})
    set(uno_args)
    foreach(t ${uno_types})
      list(APPEND uno_args -T${t})
    endforeach()
    execute_process(
      COMMAND ${LINTORA_LO_SDK}/bin/cppumaker -Gc -O${uno_gen} ${uno_args}
              ${LINTORA_LO_PROGRAM}/types.rdb ${LINTORA_LO_PROGRAM}/types/offapi.rdb
      RESULT_VARIABLE uno_result)
    if(NOT uno_result EQUAL 0)
      message(FATAL_ERROR "cppumaker failed (${uno_result})")
    endif()
    file(WRITE ${uno_stamp} "${uno_types_hash}")
  endif()

  # The UNO backend (office/uno/). The test support that reads documents back
  # through it (tests/officesupport/) compiles against the same headers.
  set(LINTORA_OFFICE_BACKEND uno)
  set(LINTORA_UNO_INCLUDE_DIRS ${uno_gen} ${LINTORA_LO_SDK}/include)
  set(LINTORA_UNO_DEFINITIONS LINUX UNX GCC CPPU_ENV=gcc3)
  file(GLOB uno_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/office/uno/*.cpp ${CMAKE_SOURCE_DIR}/office/uno/*.h)
  target_sources(lintora_office PRIVATE ${uno_sources})
  target_include_directories(lintora_office PRIVATE ${LINTORA_UNO_INCLUDE_DIRS})
  target_compile_definitions(lintora_office PRIVATE ${LINTORA_UNO_DEFINITIONS})
  target_link_libraries(lintora_office PUBLIC
    ${LINTORA_LO_SDK}/lib/libuno_cppuhelpergcc3.so
    ${LINTORA_LO_SDK}/lib/libuno_cppu.so
    ${LINTORA_LO_SDK}/lib/libuno_salhelpergcc3.so
    ${LINTORA_LO_SDK}/lib/libuno_sal.so)
  target_link_options(lintora_office INTERFACE
    "LINKER:-rpath-link,${LINTORA_LO_PROGRAM}"
    "LINKER:-rpath,${LINTORA_LO_PROGRAM}"
    "LINKER:--enable-new-dtags")
  # The UNO libraries live in the office's own directory, also for the
  # installed program (targets made after this file take it).
  list(APPEND CMAKE_INSTALL_RPATH ${LINTORA_LO_PROGRAM})
else()
  # The stub (office/stub/): no office starts, every document fails with a message.
  set(LINTORA_OFFICE_BACKEND stub)
  target_sources(lintora_office PRIVATE ${CMAKE_SOURCE_DIR}/office/stub/stuboffice.cpp)
  message(WARNING "LibreOffice SDK not found: the program is built without Word and Excel documents "
                  "(install the packages in office/packages.txt)")
endif()

# word.doc (Word 97) and Excel.xls (Excel 97) beside the program.
if(EXISTS ${LINTORA_SOFFICE})
  set(office_templates)
  foreach(pair "word.fodt|word.doc|doc:MS Word 97" "Excel.fods|Excel.xls|xls:MS Excel 97")
    string(REPLACE "|" ";" parts "${pair}")
    list(GET parts 0 source)
    list(GET parts 1 target)
    list(GET parts 2 format)
    add_custom_command(
      OUTPUT ${LINTORA_PROGRAM_DIR}/${target}
      COMMAND ${CMAKE_COMMAND} -DSOFFICE=${LINTORA_SOFFICE} -DSOURCE=${CMAKE_SOURCE_DIR}/data/${source}
              -DTARGET=${LINTORA_PROGRAM_DIR}/${target} "-DFORMAT=${format}"
              -DWORKDIR=${CMAKE_BINARY_DIR}/office-convert
              -P ${CMAKE_SOURCE_DIR}/office/convert.cmake
      DEPENDS ${CMAKE_SOURCE_DIR}/data/${source} ${CMAKE_SOURCE_DIR}/office/convert.cmake
      COMMENT "Making ${target} from data/${source}"
      VERBATIM)
    list(APPEND office_templates ${LINTORA_PROGRAM_DIR}/${target})
    install(FILES ${LINTORA_PROGRAM_DIR}/${target} DESTINATION .)
  endforeach()
  add_custom_target(office_templates ALL DEPENDS ${office_templates})
  add_dependencies(lintora_core office_templates)
endif()
