# The terminal program stands in layers too: the shell (the App and its
# parts, listings, hand-over) and the dialogs (which only call the answers
# their openers gave them) below the commands (what keys and answers do),
# and all below the program's top (app/program: entry, terminal program,
# run loop). An include against that grain fails this test.
add_test(NAME app_layers
  COMMAND sh -c [[
    cd "$1" || exit 1
    bad=$(grep -rlE '#include "app/(commands|program)/' app/shell app/dialogs; grep -rl '#include "app/program/' app/commands app/ui app/dialogs)
    [ -z "$bad" ] || { echo "includes against the layers: $bad"; exit 1; }]]
  sh ${PROJECT_SOURCE_DIR})
