# The terminal layer's tests open a pseudo-terminal (openpty lives in libutil).
target_link_libraries(quendral_tests PRIVATE util)
