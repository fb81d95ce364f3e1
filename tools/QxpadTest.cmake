# Runs "qxpad info" beside an emulated pad (padsim) and checks what it prints and its exit codes;
# BARE runs qxpad alone.
include(${CMAKE_CURRENT_LIST_DIR}/QxpadRunner.cmake)
function(run_qxpad expected_code expected_out)
    cmake_parse_arguments(ARG "BARE" "" "PADSIM;QXPAD" ${ARGN})
    if(ARG_BARE)
        set(command ${QX_RUNNER} ${QXPAD} ${ARG_QXPAD})
    else()
        set(command ${QX_RUNNER} ${PADSIM} ${ARG_PADSIM} -- ${QXPAD} ${ARG_QXPAD})
    endif()
    execute_process(COMMAND ${command} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT code EQUAL expected_code)
        message(FATAL_ERROR "${command}: exit ${code}, expected ${expected_code}\n${out}${err}")
    endif()
    if(NOT out STREQUAL expected_out)
        message(FATAL_ERROR "${command}: printed\n${out}\nexpected\n${expected_out}\n${err}")
    endif()
    set(stderr_text "${err}" PARENT_SCOPE)
endfunction()

function(info type serial endpoints firmware min mode)
    string(JOIN "\n" text "Type: ${type}" "Serial: ${serial}" "Endpoints: ${endpoints}" "Firmware: ${firmware}"
           "Minimal brightness: ${min}" "Mode: ${mode}" "")
    set(info_text "${text}" PARENT_SCOPE)
endfunction()

info("Velisto Pad Lirra" VP0000001 2 "5.0.0.1500 (Velisto)" 10 1)
run_qxpad(0 "${info_text}" QXPAD info)
if(NOT stderr_text STREQUAL "")
    message(FATAL_ERROR "qxpad info wrote to standard error: ${stderr_text}")
endif()

# Interfaces that come one by one, half a second apart: qxpad waits until the pad is complete.
run_qxpad(0 "${info_text}" PADSIM --arrival-gap 500 QXPAD info)

info("Velisto Pad Wenna" VP0000001 2 "5.0.0.1500 (Velisto)" 10 1)
run_qxpad(0 "${info_text}" PADSIM --type wenna QXPAD info)

info("Velisto Pad Lirra" VP0000000012 2 "5.0.0.1500 (Velisto)" 10 1)
run_qxpad(0 "${info_text}" PADSIM --serial VP0000000012 QXPAD info)

info("Velisto Pad Zelto" ZX-1 3 "3.1.4.159 (Velisto)" 20 1)
run_qxpad(0 "${info_text}" PADSIM --type zelto --firmware 3.1.4.159 --serial ZX-1 --endpoints 3
          --min-brightness 20 QXPAD info)

# A pad whose ids are in no row of the product table is no supported pad.
run_qxpad(1 "" PADSIM --vid 1234 --pid 0001 QXPAD info)
if(NOT stderr_text STREQUAL "qxpad: no supported pad found\n")
    message(FATAL_ERROR "expected one line on standard error, got \"${stderr_text}\"")
endif()

run_qxpad(2 "" BARE)
run_qxpad(2 "" BARE QXPAD infos)
qxpad_runner_done()
