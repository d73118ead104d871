# cmake -DCHECKER=check-hand-ins -DSTUDENT=DIR -DWORK=DIR -P results-door.cmake
# Where check-hand-ins writes its results: never inside the folder checked
# (a student's to fill with links beforehand), given by --out or by
# default when run from inside it, and nothing written there then; and in
# a results folder where links stand at the results' names, the links are
# replaced, what they pointed to left as it was.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${STUDENT}/" DESTINATION "${WORK}/zed")
set(faults "")

# check(STATUS SAID FROM ARG...): the checker, run from FROM, ends with
# STATUS and says SAID (a regular expression).
function(check status said from)
    execute_process(COMMAND "${CHECKER}" --unconfined --only greeting ${ARGN} WORKING_DIRECTORY "${from}"
                    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE got)
    if(NOT got EQUAL status OR NOT out MATCHES "${said}")
        set(faults "${faults}\n${ARGN}: status ${got}, not ${status}, or not saying '${said}':\n${out}" PARENT_SCOPE)
    endif()
endfunction()

check(2 "lies inside .*the folder checked" "${WORK}" --out "${WORK}/zed/check-results" "${WORK}/zed")
check(2 "lies inside .*the folder checked" "${WORK}/zed" .)
if(EXISTS "${WORK}/zed/check-results")
    string(APPEND faults "\nresults were written inside the folder checked")
endif()

file(WRITE "${WORK}/precious.txt" "the teacher's own\n")
file(MAKE_DIRECTORY "${WORK}/out")
file(CREATE_LINK "${WORK}/precious.txt" "${WORK}/out/results.csv" SYMBOLIC)
file(CREATE_LINK "${WORK}/precious.txt" "${WORK}/out/feedback.txt" SYMBOLIC)
check(0 "The results are in" "${WORK}" --out "${WORK}/out" "${WORK}/zed")
file(READ "${WORK}/precious.txt" precious)
if(NOT precious STREQUAL "the teacher's own\n" OR IS_SYMLINK "${WORK}/out/results.csv"
   OR NOT EXISTS "${WORK}/out/feedback.txt")
    string(APPEND faults "\na result was written through a link: ${precious}")
endif()

if(faults)
    message(FATAL_ERROR "${faults}")
endif()
message("no results inside the folder checked; links at the results' names replaced, not followed")
