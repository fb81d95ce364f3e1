# Copies real encoded pad pictures to and from padsim's pad with "qxpad put", "get", "ls" and "rm",
# byte for byte, and checks the one-line failures with their exit codes. The pad's files live in a
# directory, so they outlast each padsim run.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(dir ${WORK}/pad)
include(${CMAKE_CURRENT_LIST_DIR}/QxpadRunner.cmake)

# Runs qxpad beside a pad whose files are in ${dir}; out and err are set in the caller.
function(qxpad expected_code)
    cmake_parse_arguments(ARG "" "" "PADSIM" ${ARGN})
    qxpad_runner_give(${WORK})
    execute_process(COMMAND ${QX_RUNNER} ${PADSIM} --dir ${dir} ${ARG_PADSIM} -- ${QXPAD} ${ARG_UNPARSED_ARGUMENTS}
                    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT code EQUAL expected_code)
        message(FATAL_ERROR "qxpad ${ARG_UNPARSED_ARGUMENTS}: exit ${code}, expected ${expected_code}\n${out}${err}")
    endif()
    if(code EQUAL 0 AND NOT err STREQUAL "")
        message(FATAL_ERROR "qxpad ${ARG_UNPARSED_ARGUMENTS} wrote to standard error: ${err}")
    endif()
    if(code EQUAL 3 OR code EQUAL 5)
        string(REGEX MATCHALL "\n" lines "${err}")
        list(LENGTH lines count)
        if(NOT err MATCHES "^qxpad: " OR NOT count EQUAL 1)
            message(FATAL_ERROR "qxpad ${ARG_UNPARSED_ARGUMENTS}: expected one error line, got \"${err}\"")
        endif()
    endif()
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_same a b)
    file(SHA256 ${a} ha)
    file(SHA256 ${b} hb)
    if(NOT ha STREQUAL hb)
        message(FATAL_ERROR "${a} and ${b} differ")
    endif()
endfunction()

# Two real pictures in the pad format, a large and a small one.
execute_process(COMMAND ${QXIMG} ${TESTDATA}/pngsuite/png/basn2c08.png ${WORK}/promo.img --fit 800x480
                RESULT_VARIABLE code)
execute_process(COMMAND ${QXIMG} ${TESTDATA}/pngsuite/png/basn0g01.png ${WORK}/sign.qxi --fit 64x48
                RESULT_VARIABLE code2)
if(NOT code EQUAL 0 OR NOT code2 EQUAL 0)
    message(FATAL_ERROR "qximg could not make the test pictures")
endif()
file(SIZE ${WORK}/promo.img promo_size)
file(SIZE ${WORK}/sign.qxi sign_size)

qxpad(0 put ${WORK}/promo.img PromoScreen1.img)
expect_same(${WORK}/promo.img ${dir}/PromoScreen1.img)
qxpad(0 put ${WORK}/sign.qxi SignInput.qxi PADSIM --endpoints 3)
expect_same(${WORK}/sign.qxi ${dir}/SignInput.qxi)

qxpad(0 ls)
if(NOT out STREQUAL "PromoScreen1.img\t${promo_size}\nSignInput.qxi\t${sign_size}\n")
    message(FATAL_ERROR "qxpad ls printed \"${out}\"")
endif()

qxpad(0 get PromoScreen1.img ${WORK}/promo-back.img PADSIM --endpoints 1)
expect_same(${WORK}/promo.img ${WORK}/promo-back.img)
qxpad(0 get SignInput.qxi ${WORK}/sign-back.qxi)
expect_same(${WORK}/sign.qxi ${WORK}/sign-back.qxi)

# A tiny file (a flat picture encodes to a few dozen bytes) goes both ways too.
file(WRITE ${WORK}/tiny.img "0123456789abcdefghij")
qxpad(0 put ${WORK}/tiny.img Tiny.img)
qxpad(0 get Tiny.img ${WORK}/tiny-back.img)
expect_same(${WORK}/tiny.img ${WORK}/tiny-back.img)
# A new file gets the umask's mode, as any program's new file does.
qxpad_runner_give(${WORK})
execute_process(COMMAND ${QX_RUNNER} sh -c "umask 027; exec \"$0\" \"$@\"" ${PADSIM} --dir ${dir} -- ${QXPAD}
                        get Tiny.img ${WORK}/tiny-mode.img RESULT_VARIABLE code ERROR_VARIABLE err)
execute_process(COMMAND stat -c %a ${WORK}/tiny-mode.img OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT code EQUAL 0 OR NOT mode STREQUAL "640")
    message(FATAL_ERROR "qxpad get under umask 027: exit ${code}, mode ${mode}, expected 640: ${err}")
endif()

# FILE as it is: a link stays a link to the file that gets the bytes; "-" and /dev/stdout are standard
# output; a device stays a device (root makes one; /dev/null itself is never put at risk).
file(CREATE_LINK ${WORK}/tiny-target.img ${WORK}/tiny-link.img SYMBOLIC)
file(WRITE ${WORK}/tiny-target.img "old")
qxpad(0 get Tiny.img ${WORK}/tiny-link.img)
if(NOT IS_SYMLINK ${WORK}/tiny-link.img)
    message(FATAL_ERROR "qxpad get replaced a symbolic link by a file")
endif()
expect_same(${WORK}/tiny.img ${WORK}/tiny-target.img)
foreach(target - /dev/stdout)
    file(REMOVE ${WORK}/stdout.img)
    execute_process(COMMAND ${PADSIM} --dir ${dir} -- ${QXPAD} get Tiny.img ${target}
                    RESULT_VARIABLE code OUTPUT_FILE ${WORK}/stdout.img ERROR_VARIABLE err)
    if(NOT code EQUAL 0)
        message(FATAL_ERROR "qxpad get Tiny.img ${target}: exit ${code}: ${err}")
    endif()
    expect_same(${WORK}/tiny.img ${WORK}/stdout.img)
endforeach()
execute_process(COMMAND mknod ${WORK}/null c 1 3 RESULT_VARIABLE made ERROR_QUIET)
if(made EQUAL 0)
    qxpad(0 get Tiny.img ${WORK}/null)
    execute_process(COMMAND test -c ${WORK}/null RESULT_VARIABLE device)
    if(NOT device EQUAL 0)
        message(FATAL_ERROR "qxpad get replaced a device by a file")
    endif()
endif()

# A name the pad lists with terminal escapes (a recording of the listing with "Tiny" turned into
# ESC [ 2 K, replayed) is shown with those bytes as \xNN: nothing reaches the terminal raw.
execute_process(COMMAND ${PADSIM} --dir ${dir} -- ${QXPAD} --trace ${WORK}/ls.hid ls RESULT_VARIABLE code)
file(READ ${WORK}/ls.hid recording)
string(REPLACE "54 69 6e 79 2e 69 6d 67" "0d 1b 5b 32 4b 2e 69 6d 67" escaped "${recording}")
if(NOT code EQUAL 0 OR escaped STREQUAL recording)
    message(FATAL_ERROR "qxpad ls could not be recorded with Tiny.img in the listing (exit ${code})")
endif()
file(WRITE ${WORK}/escaped.hid "${escaped}")
execute_process(COMMAND ${PADSIM} --replay ${WORK}/escaped.hid -- ${QXPAD} ls
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(ASCII 27 esc)
string(FIND "${out}" "${esc}" raw_escape)
string(FIND "${out}" "\\x0d\\x1b[2K.img\t" shown)
if(NOT code EQUAL 0 OR NOT raw_escape EQUAL -1 OR shown EQUAL -1)
    message(FATAL_ERROR "qxpad ls of an escaped name: exit ${code}, printed \"${out}\" ${err}")
endif()

# A replay in place: qxpad told to record into the very recording being played leaves it as it was.
file(SHA256 ${WORK}/ls.hid recorded)
execute_process(COMMAND ${PADSIM} --replay ${WORK}/ls.hid -- ${QXPAD} --trace ${WORK}/ls.hid ls
                RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
file(SHA256 ${WORK}/ls.hid replayed)
if(NOT recorded STREQUAL replayed OR NOT err MATCHES "is the recording being replayed")
    message(FATAL_ERROR "a replay in place changed its recording (exit ${code}): ${err}")
endif()

# A pad name holding '/' is refused before the pad is asked: nothing is deleted.
qxpad(2 rm /home/x/PromoScreen1.img)
qxpad(2 get /x/PromoScreen1.img ${WORK}/x.img)
qxpad(2 put ${WORK}/tiny.img dir/Tiny.img)
# So is a name over the pad's 20 characters: nothing was sent, so the pad refused nothing.
qxpad(2 put ${WORK}/tiny.img ABCDEFGHIJKLMNOPQ.img)
if(NOT err MATCHES "longer than 20 characters" OR EXISTS ${dir}/ABCDEFGHIJKLMNOPQ.img)
    message(FATAL_ERROR "a name over 20 characters: ${err}")
endif()
if(NOT EXISTS ${dir}/PromoScreen1.img OR EXISTS ${WORK}/x.img)
    message(FATAL_ERROR "a pad name with '/' reached the pad")
endif()

qxpad(0 rm PromoScreen1.img)
if(EXISTS ${dir}/PromoScreen1.img)
    message(FATAL_ERROR "qxpad rm left the file")
endif()
qxpad(0 ls)
if(NOT out STREQUAL "SignInput.qxi\t${sign_size}\nTiny.img\t20\n")
    message(FATAL_ERROR "qxpad ls after rm printed \"${out}\"")
endif()

# Failures: one line naming the pad's answer, and nothing lost.
qxpad(5 rm PromoScreen1.img)
if(NOT err STREQUAL "qxpad: rm PromoScreen1.img: [33]RETVAL_DELETE_FAILED\n")
    message(FATAL_ERROR "qxpad rm of a missing file said \"${err}\"")
endif()
qxpad(5 get Missing.img ${WORK}/missing.img)
if(EXISTS ${WORK}/missing.img OR NOT err MATCHES "RETVAL_FOPEN_FAILED")
    message(FATAL_ERROR "a failed get left a file or said \"${err}\"")
endif()
qxpad(2 put ${WORK}/tiny.img ThisNameIsLongerThan20.img)
qxpad(2 rm SignInput.qxi.and.more.chars)
qxpad(3 put ${WORK}/no-such-file.img X.img)
qxpad(3 get SignInput.qxi ${WORK}/no/such/dir/x.qxi)
expect_same(${WORK}/sign.qxi ${dir}/SignInput.qxi)
qxpad(2 put ${WORK}/tiny.img)

# A report the pad does not take once: the file is written again from its start.
qxpad(0 put ${WORK}/promo.img PromoScreen2.img PADSIM --fault write-fail=100)
expect_same(${WORK}/promo.img ${dir}/PromoScreen2.img)
# A pad that leaves during the upload: one line names the file that may be cut short.
qxpad(5 put ${WORK}/promo.img PromoScreen2.img PADSIM --fault unplug-after=100)
if(NOT err MATCHES "PromoScreen2.img: the upload broke off after [0-9]+ of [0-9]+ bytes; the pad left, so PromoScreen2.img on the pad may be cut short or gone; run the same command again\n$")
    message(FATAL_ERROR "qxpad put onto a pad that left said \"${err}\"")
endif()
qxpad_runner_done()
