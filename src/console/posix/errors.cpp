#include "console/posix/errors.hpp"

#include <cerrno>
#include <cstring>

namespace zelbanik::console::posix {

file_error error_from_errno(int error_number)
{
    const auto kind = [&]() -> file_problem {
        switch (error_number) {
        case ENOENT: return file_problem::not_found;
        case ENOTDIR: return file_problem::not_a_folder;
        case EACCES: return file_problem::no_permission;
        case EPERM: return file_problem::not_permitted;
        case EROFS: return file_problem::read_only;
        case EISDIR: return file_problem::is_directory;
        case ENXIO:
        case ENODEV: return file_problem::no_device;
        case ENOSPC: return file_problem::disk_full;
#ifdef EDQUOT
        case EDQUOT: return file_problem::quota_exceeded;
#endif
        case ELOOP: return file_problem::too_many_links;
        case ENAMETOOLONG: return file_problem::name_too_long;
        case EIO: return file_problem::input_output;
        case EFBIG: return file_problem::too_large;
        case EOVERFLOW: return file_problem::value_overflow;
        case EMFILE: return file_problem::too_many_open;
        case ENFILE: return file_problem::system_too_many_open;
        case ETXTBSY: return file_problem::program_running;
        case EBUSY: return file_problem::busy;
        case EINVAL: return file_problem::invalid_operation;
        case ENOMEM: return file_problem::no_memory;
        case EFAULT: return file_problem::bad_address;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return file_problem::would_block;
        case EINTR: return file_problem::interrupted;
        case EBADF: return file_problem::bad_handle;
        case EEXIST: return file_problem::already_exists;
        case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
        case ENOTSUP:
#endif
            return file_problem::not_supported;
        case EPIPE: return file_problem::broken_pipe;
#ifdef ESTALE
        case ESTALE: return file_problem::stale_handle;
#endif
        default: return file_problem::other;
        }
    }();
    if (kind != file_problem::other) return {kind, {}};
    // Only a cause the program does not know gets the system's text, in the
    // language the user's LC_MESSAGES asks for.
    return {kind, std::strerror(error_number)};
}

}  // namespace zelbanik::console::posix
