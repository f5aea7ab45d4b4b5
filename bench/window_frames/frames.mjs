// How the runtime double's picture of the page keeps up in the program's own
// window under Wine: frames per second while the page animates, and the delay
// from a change in the page to the pixels on the X screen, read back with a
// fast X grab (grab_pixel.py). At 100 % and 175 %. Prints rates and latency
// percentiles; no limits (this is a measurement, not a test).
//   node bench/window_frames/frames.mjs [changes per scale]
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { build, buildExists, root } from '../../tests/e2e/program/support/program.mjs';
import { programWindow, waitForPicture, setDesktop, setSystemDpi } from '../../tests/e2e/program/support/x_window.mjs';
import { ownPrefix, ownRelease } from '../../scripts/lib/own_prefix.mjs';

const changes = Number(process.argv[2] || 40);
const percentile = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };

function grabber() {
  const child = spawn('/usr/bin/python3', [new URL('grab_pixel.py', import.meta.url).pathname], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => waiting.shift()?.(line));
  const ask = (command) => new Promise((resolve) => { waiting.push(resolve); child.stdin.write(command + '\n'); });
  return { ask, stop: () => child.kill() };
}

// A square of the page the benchmark paints: at CSS (300, 120), 24 px.
const square = { x: 300, y: 120, size: 24 };

async function measure(prefix, release, dpi, grab) {
  await setSystemDpi(dpi, prefix.wine);
  await prefix.stop();
  await prefix.run(join(root, 'scripts', 'wine-warm.sh'), []);
  const setup = await prefix.launch({ release });
  try {
    const page = await setup.openPage(1, 60000);
    await page.waitForFunction(() => document.getElementById('app')?.dataset.state === 'welcome', null, { timeout: 60000 });
    const win = await programWindow();
    await setDesktop('#101010');
    await waitForPicture(win, [0x10, 0x10, 0x10]);
    const scale = setup.runtime.view(1).bounds.scale;
    await page.evaluate((s) => {
      const d = document.createElement('div');
      d.id = 'bench-square';
      Object.assign(d.style, { position: 'fixed', left: `${s.x}px`, top: `${s.y}px`, width: `${s.size}px`, height: `${s.size}px`, zIndex: 99999, background: 'rgb(0,0,0)' });
      document.body.append(d);
    }, square);
    const at = { x: Math.round(win.x + (square.x + square.size / 2) * scale), y: Math.round(win.y + (square.y + square.size / 2) * scale) };

    // Latency: one colour change at a time, each awaited on the screen.
    const delays = [];
    let missed = 0;
    for (let i = 0; i < changes; i++) {
      const colour = [(i * 53) % 200 + 40, (i * 97) % 200 + 40, (i * 31) % 200 + 40];
      const seen = grab.ask(`wait ${at.x} ${at.y} ${colour.join(' ')} 5000`);
      await page.evaluate((c) => { document.getElementById('bench-square').style.background = `rgb(${c})`; }, colour.join(','));
      const ms = Number(await seen);
      if (ms < 0) missed += 1; else delays.push(ms);
      await new Promise((r) => setTimeout(r, 150));
    }

    // Frames per second: the square changes colour on every animation frame for 5 s.
    const sentBefore = setup.runtime.view(1).frames?.sent ?? 0;
    await page.evaluate(() => {
      let n = 0;
      const step = () => { if (!window.__benchStop) { n += 1; document.getElementById('bench-square').style.background = `hsl(${(n * 37) % 360} 80% 50%)`; requestAnimationFrame(step); } };
      requestAnimationFrame(step);
    });
    const [windowChanges] = (await grab.ask(`count ${at.x} ${at.y} 5`)).split(' ').map(Number);
    const sent = (setup.runtime.view(1).frames?.sent ?? 0) - sentBefore;
    const shown = setup.runtime.view(1).frames?.shownMs ?? [];
    await page.evaluate(() => { window.__benchStop = true; });

    const ms = (v) => (v === undefined ? '-' : v.toFixed(0));
    console.log(`${dpi * 100 / 96} % (${win.width}x${win.height}): frames sent to the window ${(sent / 5).toFixed(1)}/s, ` +
      `changes seen on the screen ${(windowChanges / 5).toFixed(1)}/s; change -> pixels: ` +
      `p50 ${ms(percentile(delays, 0.5))} ms, p90 ${ms(percentile(delays, 0.9))} ms, p99 ${ms(percentile(delays, 0.99))} ms, ` +
      `max ${ms(Math.max(...delays))} ms (${delays.length} changes${missed ? `, ${missed} not seen within 5 s` : ''}); ` +
      `frame on the wire -> shown by the DLL: p50 ${ms(percentile(shown, 0.5))} ms, p90 ${ms(percentile(shown, 0.9))} ms`);
  } finally {
    await setup.stop();
  }
}

if (!buildExists()) throw new Error('build the windows preset first');
const prefix = ownPrefix(join(build, 'bench-prefix'));
await prefix.prepare();
const release = await ownRelease(prefix);
const grab = grabber();
try {
  for (const dpi of [96, 168]) await measure(prefix, release, dpi, grab);
} finally {
  grab.stop();
  await setSystemDpi(96, prefix.wine).catch(() => {});
  await release.stop();
  await prefix.stop();
}
