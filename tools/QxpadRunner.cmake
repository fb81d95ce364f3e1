# As root, the qxpad tests run qxpad and its padsim under a user ID of their own: the single-instance
# lock that qxpad takes is per user, and root's is met by every other root process on the machine.
# QX_RUNNER is the command prefix (empty without root); qxpad_runner_give(PATH) hands PATH and
# everything in it to that user; qxpad_runner_done() removes the user's lock directory.
execute_process(COMMAND id -u OUTPUT_VARIABLE qx_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QX_RUNNER)
if(qx_uid STREQUAL "0")
    string(RANDOM LENGTH 6 ALPHABET 123456789 qx_random)
    math(EXPR qx_runner_uid "5000000 + ${qx_random}")
    set(QX_RUNNER setpriv --reuid=${qx_runner_uid} --regid=${qx_runner_uid} --clear-groups)
endif()

function(qxpad_runner_give path)
    if(QX_RUNNER)
        execute_process(COMMAND chown -R ${qx_runner_uid}:${qx_runner_uid} ${path})
    endif()
endfunction()

function(qxpad_runner_done)
    if(QX_RUNNER)
        file(REMOVE_RECURSE /tmp/QXpicLoader-${qx_runner_uid})
    endif()
endfunction()
