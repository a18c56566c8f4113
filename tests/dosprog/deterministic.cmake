# Runs the test program headless twice with the same keys and captures and
# requires byte-identical WAV and PNG files, and the logged key.
file(REMOVE_RECURSE ${WORK})
foreach(run a b)
  file(MAKE_DIRECTORY ${WORK}/${run})
  execute_process(
    COMMAND ${PROGRAM} --headless --until 10 --keys "2.5:q" --wav ${WORK}/${run}/out.wav
            --capture 1.0:${WORK}/${run}/mid.png --capture 2.4:${WORK}/${run}/prompt.txt --dir ${WORK}/${run}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "run ${run} exited ${code}: ${out} ${err}")
  endif()
  # The last text screen is left on standard output, as DOS leaves it.
  if(NOT out MATCHES "Key noted in TESTPROG.LOG")
    message(FATAL_ERROR "the last screen lacks the closing line: ${out}")
  endif()
endforeach()
foreach(f out.wav mid.png prompt.txt)
  file(SHA256 ${WORK}/a/${f} ha)
  file(SHA256 ${WORK}/b/${f} hb)
  if(NOT ha STREQUAL hb)
    message(FATAL_ERROR "${f} differs between two identical runs")
  endif()
endforeach()
file(SIZE ${WORK}/a/out.wav wavsize)
# Two seconds at 12301 Hz, plus the header.
if(wavsize LESS 24000)
  message(FATAL_ERROR "WAV too short: ${wavsize} bytes")
endif()
# "key 10" CR LF: the scan code of Q, written by DOS into the log file.
file(READ ${WORK}/a/TESTPROG.LOG log HEX)
if(NOT log STREQUAL "6b65792031300d0a")
  message(FATAL_ERROR "unexpected log line: '${log}'")
endif()
file(READ ${WORK}/a/prompt.txt screen)
if(NOT screen MATCHES "Press a key")
  message(FATAL_ERROR "the screen before the key lacks the prompt: ${screen}")
endif()
