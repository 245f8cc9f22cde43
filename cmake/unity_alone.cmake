# The files the unity build compiles on their own (see orvane_unity_alone in orvane.cmake).
set(ORVANE_UNITY_ALONE
  engine/audio/movie_player_posix.cpp
  engine/audio/movie_player_win32.cpp
  engine/audio/sound_device_win32.cpp
)
