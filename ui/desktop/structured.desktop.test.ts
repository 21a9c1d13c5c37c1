// JSON compared by structure in the real program (WebKitGTK): the canonical texts made in the
// text diff worker, a large right side in the worker it starts for it, with the YAML library
// loaded there on demand under the program's content-security policy.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, policyViolations, recordPolicyViolations, type DesktopSession } from './harness';
import { BACK_TO_INPUTS, CAN_COMPARE, IGNORE_KEY_ORDER, onlyModifiedPattern, PUT_JSON_PAIR, START_COMPARISON, SUMMARY } from './structuredPair';

describe('JSON by structure in the desktop program', () => {
  let session: DesktopSession;
  beforeAll(async () => {
    session = await launchDesktop();
    await recordPolicyViolations(session);
  }, 60_000);
  afterAll(async () => {
    await session?.close();
  });

  it.each([
    ['a small pair', 300],
    // Past the size at which the right side is read by a worker of its own.
    ['a 3 MB pair', 20_000],
  ])('%s differs only in its changed values once key order is ignored, with no policy violation', async (_case, count) => {
    await session.execute(BACK_TO_INPUTS);
    const changed = await session.execute<number>(PUT_JSON_PAIR, [count, 0.05]);
    await session.waitFor(CAN_COMPARE, 30_000);
    await session.execute(START_COMPARISON);
    await session.waitFor(SUMMARY, 60_000);
    await session.execute(IGNORE_KEY_ORDER);
    const expected = onlyModifiedPattern(changed);
    const summary = await session.waitFor<string>(`const t = document.querySelector('.ws-results .dv-summary')?.textContent ?? ''; return new RegExp(${JSON.stringify(expected)}).test(t) ? t : null`, 60_000);
    expect(summary).toMatch(new RegExp(expected));
    expect(await policyViolations(session)).toEqual([]);
  }, 120_000);
});
