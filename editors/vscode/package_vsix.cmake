# Packs the extension as OUTPUT (korva-asm.vsix): the extension's files of EXTENSION with the
# page's modules MODULE (korva.js and korva.wasm beside it) and IMPORT_MODULE (korva-import.js
# and its .wasm) and the description of the language LANGUAGE (as dist/language.json) under dist/,
# staged in WORK/extension, packed by @vscode/vsce installed by `npm ci` from the lockfile of
# EXTENSION/packaging into WORK/packaging, with npm's cache and logs there too.
# Run as: cmake -DEXTENSION=... -DWORK=... -DMODULE=... -DIMPORT_MODULE=... -DLANGUAGE=...
#         -DOUTPUT=... -DNODE=...
#         -DNPM=... -P package_vsix.cmake
file(REMOVE ${OUTPUT})
if(NOT NPM)
  message(STATUS "korva-asm.vsix skipped: npm is not installed")
  return()
endif()

# The tool, installed again only when the lockfile changed.
set(tool ${WORK}/packaging)
file(MAKE_DIRECTORY ${tool})
set(lock ${EXTENSION}/packaging/package-lock.json)
file(SHA256 ${lock} wanted)
set(installed "")
if(EXISTS ${tool}/installed-lock.sha256)
  file(READ ${tool}/installed-lock.sha256 installed)
endif()
if(NOT installed STREQUAL wanted OR NOT EXISTS ${tool}/node_modules/@vscode/vsce/vsce)
  file(COPY ${EXTENSION}/packaging/package.json ${lock} DESTINATION ${tool})
  execute_process(COMMAND ${NPM} ci --ignore-scripts --no-audit --no-fund --no-update-notifier
                          --cache ${tool}/npm-cache --logs-dir ${tool}/npm-logs
                  WORKING_DIRECTORY ${tool} RESULT_VARIABLE status OUTPUT_FILE ${tool}/npm-ci.log
                  ERROR_FILE ${tool}/npm-ci.log)
  if(NOT status EQUAL 0)
    message(STATUS "korva-asm.vsix skipped: npm ci could not install @vscode/vsce "
                   "(no network?); see ${tool}/npm-ci.log")
    return()
  endif()
  file(WRITE ${tool}/installed-lock.sha256 ${wanted})
endif()

# The extension as it is installed: no tests, the assembler and the language under dist/.
set(stage ${WORK}/extension)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/dist)
file(COPY ${EXTENSION}/package.json ${EXTENSION}/language-configuration.json
          ${EXTENSION}/README.md ${EXTENSION}/src ${EXTENSION}/syntaxes ${EXTENSION}/snippets
     DESTINATION ${stage})
get_filename_component(module_dir ${MODULE} DIRECTORY)
get_filename_component(module_name ${MODULE} NAME_WE)
get_filename_component(import_dir ${IMPORT_MODULE} DIRECTORY)
get_filename_component(import_name ${IMPORT_MODULE} NAME_WE)
file(COPY ${MODULE} ${module_dir}/${module_name}.wasm ${IMPORT_MODULE}
          ${import_dir}/${import_name}.wasm DESTINATION ${stage}/dist)
file(COPY_FILE ${LANGUAGE} ${stage}/dist/language.json)

execute_process(COMMAND ${NODE} ${tool}/node_modules/@vscode/vsce/vsce package
                        --no-dependencies --skip-license --allow-missing-repository
                        --out ${OUTPUT}
                WORKING_DIRECTORY ${stage} INPUT_FILE /dev/null RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${OUTPUT})
  message(FATAL_ERROR "vsce could not pack the extension (status ${status})")
endif()
