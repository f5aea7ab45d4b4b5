// A node test reporter that writes one line per finished test, for the run's
// timing table: tier, test, seconds, limit (tab-separated; limit in seconds or
// empty). The limit is what the test declared through the diagnostic
// "limit-ms N" (tests/e2e/support/limits.mjs); the seconds are node's own
// duration of the test. A test's name is its file and its parents' names.
import { relative } from 'node:path';

const clean = (text) => String(text).replace(/[\t\r\n]+/g, ' ');

export default async function* timesReporter(source) {
  const root = process.env.TESMARIND_ROOT || process.cwd();
  const key = (file, nesting) => `${file ?? ''}\0${nesting}`;
  // Names of the tests under way, by file and depth, to name nested tests.
  const open = new Map();
  // Node reports a test's own diagnostics right after its result (at its
  // depth); an earlier report (one level deeper) is kept until the result.
  const finished = new Map();
  const early = new Map();
  const records = [];
  for await (const { type, data } of source) {
    if (type === 'test:start') {
      open.set(key(data.file, data.nesting), data.name);
      finished.delete(key(data.file, data.nesting));
    } else if (type === 'test:diagnostic') {
      const m = /^limit-ms (\d+)$/.exec(String(data.message));
      if (!m) continue;
      const record = finished.get(key(data.file, data.nesting));
      if (record) record.limit = Number(m[1]);
      else early.set(key(data.file, data.nesting - 1), Number(m[1]));
    } else if (type === 'test:pass' || type === 'test:fail') {
      const k = key(data.file, data.nesting);
      const parents = [];
      for (let n = 0; n < data.nesting; n++) {
        const name = open.get(key(data.file, n));
        if (name !== undefined) parents.push(name);
      }
      const file = data.file ? relative(root, data.file) : '';
      const record = {
        name: [file, ...parents, data.name].filter(Boolean).map(clean).join(' > '),
        seconds: (data.details?.duration_ms ?? 0) / 1000,
        limit: early.get(k),
        suite: data.details?.type === 'suite',
      };
      early.delete(k);
      finished.set(k, record);
      records.push(record);
    }
  }
  for (const r of records) {
    if (r.suite) continue;
    const limit = r.limit === undefined ? '' : (r.limit / 1000).toFixed(1);
    yield `e2e\t${r.name}\t${r.seconds.toFixed(2)}\t${limit}\n`;
  }
}
