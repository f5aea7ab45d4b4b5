// The run's record of retries in the test set-up: one line per retry,
// "helper<TAB>reason<TAB>context", appended to $TESMARIND_RETRY_LOG (else
// build/logs/retries.tsv), so that a rising rate of retries shows in the
// run's summary instead of passing silently.
import { appendFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';

const root = process.env.TESMARIND_ROOT || new URL('../../..', import.meta.url).pathname.replace(/\/$/, '');

// Tabs and line breaks would break the line's fields.
const field = (text) => String(text).replace(/[\t\r\n]+/g, ' ').trim().slice(0, 300);

export function logRetry(helper, reason, context) {
  const file = process.env.TESMARIND_RETRY_LOG || join(root, 'build', 'logs', 'retries.tsv');
  mkdirSync(dirname(file), { recursive: true });
  // One write to a file opened for appending (O_APPEND): lines of processes
  // running side by side never interleave.
  appendFileSync(file, `${field(helper)}\t${field(reason)}\t${field(context)}\n`, { flag: 'a' });
}
