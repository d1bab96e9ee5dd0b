# The image libraries live in the pictures module, opened on the first
# picture: the program itself must not bring them in, so a start (even
# `quendral --version`) maps none of them.
add_test(NAME program_does_not_link_image_libraries
  COMMAND sh -c "needed=$(readelf -d \"$1\" | grep NEEDED) || exit 1; echo \"$needed\"; ! echo \"$needed\" | grep -q -e png -e jpeg -e tiff -e webp -e gif -e stb -e jxl -e OpenEXR -e rsvg -e cairo"
          sh $<TARGET_FILE:quendral>)
# The picture tests reach the decoders through the module.
add_dependencies(quendral_tests quendral_pictures_codecs quendral_svg_drawing)
