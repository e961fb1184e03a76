# Converts one flat ODF source with LibreOffice headless, in a private profile
# of its own, so that no running office takes the job over.
#   cmake -DSOFFICE=... -DSOURCE=... -DTARGET=... -DFORMAT=doc:"MS Word 97" -DWORKDIR=... -P convert.cmake
get_filename_component(name ${SOURCE} NAME_WE)
get_filename_component(target_name ${TARGET} NAME)
string(RANDOM LENGTH 12 tag)
set(work ${WORKDIR}/${name}-${tag})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/out)
string(REGEX REPLACE ":.*" "" suffix "${FORMAT}")
foreach(attempt 1 2)
  execute_process(
    COMMAND ${SOFFICE} -env:UserInstallation=file://${work}/profile --headless --invisible
            --norestore --nologo --nodefault --nolockcheck --nofirststartwizard
            --convert-to ${FORMAT} --outdir ${work}/out ${SOURCE}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    TIMEOUT 240)
  if(EXISTS ${work}/out/${name}.${suffix})
    break()
  endif()
endforeach()
if(NOT EXISTS ${work}/out/${name}.${suffix})
  file(REMOVE_RECURSE ${work})
  message(FATAL_ERROR "LibreOffice could not convert ${SOURCE} (${result}): ${output}")
endif()
file(RENAME ${work}/out/${name}.${suffix} ${TARGET}.tmp)
file(RENAME ${TARGET}.tmp ${TARGET})
file(REMOVE_RECURSE ${work})
