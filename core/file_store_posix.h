#pragma once
// The POSIX side of the file seam (core/file_store.h): how the exclusive lock
// is taken, replaceable so that tests can play a file system that refuses
// locks, which no folder here does.

namespace velmora::files {

// Takes the exclusive lock of the open file `fd` without waiting: 0 when
// taken, otherwise the errno. EWOULDBLOCK means another program holds it;
// any other error means the file system refuses locks (ENOLCK, EOPNOTSUPP,
// EINVAL, and EBADF on NFS, where flock becomes a write lock that a file
// opened for reading cannot take).
using LockFunction = int (*)(int fd);

// The lock the seam takes: `flock(LOCK_EX | LOCK_NB)` by default.
int flock_exclusively(int fd);

// Makes the seam take its locks with `lock`; returns the function used before.
LockFunction set_lock_function(LockFunction lock);

}  // namespace velmora::files
