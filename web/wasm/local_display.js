// The local display in the page: what the reader writes to descriptor 3 goes to the page's
// terminal beside the line; the reader has no file system, and writes anywhere else go nowhere.
mergeInto(LibraryManager.library, {
  fd_write: function (fd, iov, iovcnt, pnum) {
    let count = 0;
    for (let i = 0; i < iovcnt; i++) {
      const base = HEAPU32[(iov + i * 8) >> 2];
      const length = HEAPU32[(iov + i * 8 + 4) >> 2];
      if (fd === 3) Module.quillpostLine.local(HEAPU8.slice(base, base + length));
      count += length;
    }
    HEAPU32[pnum >> 2] = count;
    return 0;
  },
});
