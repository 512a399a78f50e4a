# `orvexcam encode` writes 60 frames of the simulated scene as an HEVC stream and as an H.264 stream that ffprobe
# reads as hevc and h264, 1920x1080, 60 frames (when ffprobe is installed).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
find_program(FFPROBE ffprobe)
foreach(codec hevc h264)
  string(TOUPPER ${codec} name)
  set(out ${WORK}/capture.${codec})
  execute_process(COMMAND ${ORVEXCAM} encode frames=60 codec=${codec} out=${out} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT text MATCHES "encode: 1920x1080 ${name}, 60 coded samples" OR NOT text MATCHES "encode: ok")
    message(FATAL_ERROR "orvexcam encode codec=${codec} failed (${rc}):\n${text}\n${err}")
  endif()
  if(FFPROBE)
    execute_process(COMMAND ${FFPROBE} -v error -count_frames -select_streams v:0 -show_entries
                            stream=codec_name,width,height,nb_read_frames -of default=noprint_wrappers=1 ${out}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE probe)
    if(NOT rc EQUAL 0 OR NOT probe MATCHES "codec_name=${codec}" OR NOT probe MATCHES "width=1920"
       OR NOT probe MATCHES "height=1080" OR NOT probe MATCHES "nb_read_frames=60")
      message(FATAL_ERROR "ffprobe does not read 60 ${name} frames of 1920x1080 (${rc}):\n${probe}")
    endif()
  endif()
endforeach()
if(NOT FFPROBE)
  message(STATUS "ffprobe is not installed: the stream check is skipped (scripts/install-deps.sh installs it)")
endif()
execute_process(COMMAND ${ORVEXCAM} encode codec=vp9 out=${WORK}/x RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "orvexcam encode codec=vp9 was not refused (${rc})")
endif()
file(REMOVE_RECURSE ${WORK})
