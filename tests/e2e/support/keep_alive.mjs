// Loaded with `node --import` into a test file's process, prints what is
// still keeping the process alive once its tests and hooks have ended (the
// event loop's live resources: timers, sockets, child processes), so that a
// gap between a file's tests and its end can be traced to its cause.
import { after } from 'node:test';

after(() => {
  // Looked at once the runner's own last work of the file is done.
  setTimeout(() => {
    const left = process.getActiveResourcesInfo().filter((r) => r !== 'TTYWrap');
    process.stderr.write(`keep-alive: ${left.length ? left.join(', ') : 'nothing'}\n`);
  }, 200).unref();
});
