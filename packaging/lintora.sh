#!/bin/sh
# Starts Lintora. LibreOffice's UNO libraries find the office's own libraries
# only from the office's program directory.
LD_LIBRARY_PATH="@LINTORA_LO_PROGRAM@${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export LD_LIBRARY_PATH
exec "@LINTORA_PACKAGE_PREFIX@/@LINTORA_PACKAGE_PROGRAM_DIR@/lintora" "$@"
