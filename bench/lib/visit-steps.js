// Runs on the program's page (quorvel --bench-steps=FILE) and works it as a
// user would, by its buttons: signs in, then makes BENCH.visits working
// visits, each opening every view, the month BENCH.monthsAhead months ahead
// (the full one), a library page of video posters, and back to the
// dashboard. It reports through the bench message handler:
//   step:sign-in-screen     the sign-in screen is up; 4 s later it signs in
//   step:idle-N             visit N ended 5 s ago on the dashboard
//   step:error:<text>       it could not go on
// The bench script puts `const BENCH = {...}` and page-steps.js in front of
// this file.
(async () => {
  // Waits until `count()` has kept the same value for `quietMs`.
  async function steady(what, count, quietMs = 500) {
    let last = -1;
    let since = Date.now();
    await until(what, () => {
      const now = count();
      if (now !== last) [last, since] = [now, Date.now()];
      return now > 0 && Date.now() - since >= quietMs;
    });
  }

  async function open(page, shown) {
    (await until(`${page} in the sidebar`, () => $(`nav[aria-label="Pages"] button[data-page="${page}"]`))).click();
    await until(`the ${page} view`, shown);
    await sleep(1000); // its first answers
  }

  async function fullMonth() {
    await open('calendar', () => $('[data-testid="calendar"] [data-day="1"]'));
    const calendar = $('[data-testid="calendar"]');
    const now = new Date();
    const target = monthTitle(new Date(now.getFullYear(), now.getMonth() + BENCH.monthsAhead, 1));
    for (let i = 0; i < BENCH.monthsAhead; i++) {
      buttonNamed('Next month', calendar).click();
      await sleep(300);
    }
    await until(`the month ${target}`, () => calendar.querySelector('h1')?.textContent === target);
    await steady('posts in the month', () => calendar.querySelectorAll('[data-day] [data-post-id]').length);
  }

  async function videoPosters() {
    await open('media', () => $('[aria-label="Media Library"]'));
    buttonNamed('Videos').click();
    const posters = () => $$('[aria-label="Media Library"] img[loading]');
    await steady('video posters', () => posters().length);
    // Posters load lazily: bring each into view until all have painted.
    for (const img of posters()) {
      img.scrollIntoView({ block: 'center' });
      await until('a poster to load', () => img.complete && img.naturalWidth > 0, 20_000);
    }
    if (posters().length < BENCH.posters) throw new Error(`only ${posters().length} posters`);
  }

  try {
    await until('the sign-in screen', () => $('input[name="email"]'));
    report('sign-in-screen');
    await sleep(4000);
    await signIn();

    for (let visit = 1; visit <= BENCH.visits; visit++) {
      await open('dashboard', () => $('[data-testid="dashboard"]'));
      await fullMonth();
      await videoPosters();
      await open('create', () => $('[data-testid="composer"]'));
      await open('settings', () => $('[data-testid="settings"]'));
      await open('dashboard', () => $('[data-testid="dashboard"]'));
      await sleep(5000);
      report(`idle-${visit}`);
      await sleep(3000); // while it is measured
    }
  } catch (err) {
    report(`error:${err.message}`);
  }
})();
