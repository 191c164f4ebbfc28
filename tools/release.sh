# The release build folder that run.sh, web.sh and pictures.sh share (sourced, not run).
export CMAKE_GENERATOR=Ninja  # new build folders use Ninja, which runs the targets side by side
release_dir=build/release

# Configures build/release once the same way for every script that builds from it.
release_configure() {
  cmake -S . -B "$release_dir" -DCMAKE_BUILD_TYPE=Release -DQUILLPOST_TESTS=OFF >/dev/null
}
