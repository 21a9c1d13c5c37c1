import { it } from 'vitest';
import { launchDesktop } from './harness';
it('find', async () => {
  const s = await launchDesktop();
  try {
    const port = 0;
    const id = await s.findElement('textarea');
    console.log('ID', JSON.stringify(id));
    await s.typeInto('textarea', 'abc\n');
    console.log('VAL', await s.execute("return document.querySelector('textarea').value"));
    await s.click('button');
    const t0 = Date.now();
    await s.screenshot('/tmp/desk2.png');
    console.log('SHOT', Date.now() - t0);
  } finally { await s.close(); }
});
