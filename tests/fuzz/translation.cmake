# One fuzzer per translator; seeds come from the shared picture corpus (corpus/fuzz_<name>.dirs).
foreach(format png jpeg gif webp tiff heic avif jxl svg svgz ico pam bmp tga pnm xpm)
  gp_add_fuzzer(fuzz_${format} SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_${format}.cpp
    LIBS platform_translation platform_translation_modules)
  target_include_directories(fuzz_${format} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endforeach()
