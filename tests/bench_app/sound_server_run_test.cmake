# Runs KalvonaCpuBench --run on PipeWire's "Dummy Output" through a private sound server
# (scripts/with-sound-server) and checks that the server's share of the EAX test is above 0.
#   cmake -DPROGRAM=<KalvonaCpuBench> -DSCRIPT=<with-sound-server> -DWORK_DIR=<dir>
#         -P sound_server_run_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run_program.cmake)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
kalvona_run_program(0 "${SCRIPT}" "${PROGRAM}" --run --device "Dummy Output" --modes eax
                    --buffers 64 --seconds 2 --output-dir results)
# test, buffers, samples, mean, std dev, steal, mixer, audio, rest, own, server, irq, sound, other
set(number "[0-9]+\\.[0-9]+")
if(NOT out MATCHES
   "DirectSound 3D \\+ EAX +64 +[0-9]+ +${number} +[-0-9.]+ +${number} +${number} +${number} +${number} +${number} +(${number}) +")
  message(FATAL_ERROR "no EAX set of 64 buffers in the summary:\n${out}\nstderr:\n${err}")
endif()
set(server "${CMAKE_MATCH_1}")
if(server STREQUAL "0.00")
  message(FATAL_ERROR "the sound server's share is 0:\n${out}\nstderr:\n${err}")
endif()
message(STATUS "${out}")
