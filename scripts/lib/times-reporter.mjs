// A node test reporter that writes one line per finished test, for the run's
// timing table: tier, test, seconds, limit (tab-separated; limit in seconds or
// empty). The limit is what the test declared through the diagnostic
// "limit-ms N" (tests/e2e/support/limits.mjs); the seconds are node's own
// duration of the test. A test's name is its file and its parents' names.
// The lines go to the file named by TESMARIND_E2E_TIMES, appended in one
// synchronous write each: node's asynchronous reporter destinations lose
// their last lines when --test-force-exit ends the process. Without the
// variable they go to the reporter's destination.
import { appendFileSync } from 'node:fs';
import { relative } from 'node:path';

const clean = (text) => String(text).replace(/[\t\r\n]+/g, ' ');

const line = (r) => `e2e\t${r.name}\t${r.seconds.toFixed(2)}\t${r.limit === undefined ? '' : (r.limit / 1000).toFixed(1)}\n`;

export default async function* timesReporter(source) {
  const root = process.env.TESMARIND_ROOT || process.cwd();
  const key = (file, nesting) => `${file ?? ''}\0${nesting}`;
  // Names of the tests under way, by file and depth, to name nested tests.
  const open = new Map();
  // Node reports a test's own diagnostics right after its result, at its
  // depth (an earlier report, one level deeper, is kept until the result):
  // a result is written once the next other event comes, since a run that
  // ends by --test-force-exit never reaches the end of this loop.
  let pending = [];
  const early = new Map();
  const file = process.env.TESMARIND_E2E_TIMES;
  const flush = function* () {
    for (const r of pending) {
      if (r.suite) continue;
      if (file) appendFileSync(file, line(r));
      else yield line(r);
    }
    pending = [];
  };
  // A test's own file: its events name where test() was called, which for a
  // test made by a shared helper (scenario) is the helper's file. Files run
  // one after another (--test-concurrency=1); each starts with an event that
  // names the file itself.
  let current;
  const fileOf = (data) => (data.file?.endsWith('.test.mjs') || current === undefined ? data.file : current);
  for await (const { type, data } of source) {
    if ((type === 'test:dequeue' || type === 'test:start') && data.nesting === 0 && data.name === data.file) {
      current = data.file;
    }
    const limit = type === 'test:diagnostic' && /^limit-ms (\d+)$/.exec(String(data.message));
    if (limit) {
      const record = pending.find((r) => r.key === key(data.file, data.nesting));
      if (record) record.limit = Number(limit[1]);
      else early.set(key(data.file, data.nesting - 1), Number(limit[1]));
      continue;
    }
    yield* flush();
    if (type === 'test:start') {
      open.set(key(fileOf(data), data.nesting), data.name);
    } else if (type === 'test:pass' || type === 'test:fail') {
      const k = key(data.file, data.nesting);
      const own = fileOf(data);
      const parents = [];
      for (let n = 0; n < data.nesting; n++) {
        const name = open.get(key(own, n));
        if (name !== undefined) parents.push(name);
      }
      const file = own ? relative(root, own) : '';
      pending.push({
        key: k,
        name: [file, ...parents, data.name].filter(Boolean).map(clean).join(' > '),
        seconds: (data.details?.duration_ms ?? 0) / 1000,
        limit: early.get(k),
        suite: data.details?.type === 'suite',
      });
      early.delete(k);
    }
  }
  yield* flush();
}
