# Sourced by the build and test scripts: the native build's options. With
# the environment variable CI set (as on a CI runner, and by .ci/run),
# warnings are errors and the sanitizers are on.
ci=OFF
if [ -n "${CI:-}" ]; then ci=ON; fi
ci_options=(-DTXC_WERROR="$ci" -DTXC_SANITIZE="$ci")
