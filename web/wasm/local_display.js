// The local display in the page: /dev/local-display, whose writes go to the page's terminal beside the line.
Module.preRun = [].concat(Module.preRun || [], function () {
  const device = FS.makedev(64, 0);
  FS.registerDevice(device, {
    open: function () {},
    close: function () {},
    read: function () { return 0; },
    write: function (stream, buffer, offset, length) {
      // buffer is the signed heap view: the page's terminal takes unsigned bytes.
      Module.quillpostLine.local(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice());
      return length;
    },
  });
  FS.mkdev('/dev/local-display', device);
});
