// Starts the loopback shell (tools/shell-harness: the real server and embedded
// page, a scripted program behind it) and a Chromium that opens the addresses
// the shell hands to its window. Every wait is bounded.
import { spawn } from 'node:child_process';
import { chromium } from 'playwright-core';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { sleep, until, watchChild } from '../../support/child.mjs';

export const root = process.env.TESMARIND_ROOT || new URL('../../../..', import.meta.url).pathname.replace(/\/$/, '');
const harnessExe = join(root, 'build', 'native', 'tools', 'shell-harness', 'shell_harness');

export { sleep, until };

export async function startShell() {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const dir = await mkdtemp(join(root, 'build', 'tmp', 'shell-'));
  const windowFile = join(dir, 'window.txt');
  const child = spawn(harnessExe, [windowFile], { stdio: ['ignore', 'pipe', 'pipe'] });
  const { exited, lines, opens, output } = watchChild(child, windowFile);
  const address = (await until('the window address', async () => (await opens())[0]));
  const origin = new URL(address).origin;

  const profile = join(dir, 'profile');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 800, height: 360 },
    locale: 'en-US',
  });
  return {
    address, origin, context, lines, opens, exited, output,
    async openPage(url = address) {
      const page = await context.newPage();
      const response = await page.goto(url);
      return { page, response };
    },
    async close() {
      await context.close().catch(() => {});
      if (child.exitCode === null) child.kill('SIGTERM');
      await Promise.race([exited, sleep(3000)]);
      await rm(dir, { recursive: true, force: true });
    },
  };
}

export const waitState = (page, name) =>
  page.waitForFunction((n) => document.getElementById('app').dataset.state === n, name, { timeout: 8000 });
