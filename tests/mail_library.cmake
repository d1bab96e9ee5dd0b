# gmime and the GLib it stands on live in the mail module, opened the first
# time a mail is read: the program itself must not bring them in at start.
add_test(NAME program_does_not_link_gmime
  COMMAND sh -c [[needed=$(readelf -d "$1" | grep NEEDED) || exit 1; echo "$needed"; ! echo "$needed" | grep -q -e gmime -e glib -e gobject]]
          sh $<TARGET_FILE:quendral>)
# The mail tests read headers through the module.
add_dependencies(quendral_tests quendral_mail)
