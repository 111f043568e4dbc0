# SPDX-License-Identifier: MIT
# Where the host's facts live, and the stand-in test for a check whose facts are not there.
#
# The facts come beside the checkout (../shared/host-facts) for the project's developers and CI;
# a user's clone may not have them. There the check is skipped with its reason. Under CI
# (CI=true when ctest runs), where the folder is always laid beside the checkout, a missing
# file means the checks of the plug-in files against the real host did not run: that fails.
set(MORVANE_HOST_FACTS_DIR "${PROJECT_SOURCE_DIR}/../shared/host-facts" CACHE PATH
    "Folder of the host's facts (export lists, layouts, package conventions) the checks compare with")

# add_host_facts_missing_test(NAME WHAT): a test NAME that says WHAT is not at the facts folder,
# skipped outside CI and failed under it.
function(add_host_facts_missing_test name what)
  set(where "${what} not at ${MORVANE_HOST_FACTS_DIR}")
  add_test(NAME ${name}
    COMMAND sh -c "if [ \"\$CI\" = true ]; then echo \"$0: failed: $1 (under CI the host's facts are always beside the checkout)\"; exit 1; fi; echo \"$0: skipped: $1\""
            "${name}" "${where}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped:")
endfunction()
