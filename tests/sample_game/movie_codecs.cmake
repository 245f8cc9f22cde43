# The sample movies are compressed with FFmpeg's encoders where the build has them (Linux); the
# Windows builds of the generator store them uncompressed (movie_encoder_win32.cpp).
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SAMPLE_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
  target_link_libraries(orvane_sample_writers PRIVATE PkgConfig::SAMPLE_FFMPEG)
endif()
