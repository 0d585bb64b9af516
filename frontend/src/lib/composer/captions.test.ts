// Generated text and the user's own: asked before replacing, the cost said,
// a refusal for want of credits kept beside its panel.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const { api, toasts, confirmations } = vi.hoisted(() => ({
  api: { GeneratePost: vi.fn(), OpenUpgradePage: vi.fn() },
  toasts: [] as [string, string][],
  confirmations: { asked: [] as { title: string; confirmLabel: string; cancelLabel?: string }[], answer: true },
}));

vi.mock('../api', () => ({ api }));
vi.mock('../stores/toasts', () => ({
  showError: (message: string) => toasts.push(['error', message]),
  showSuccess: (message: string) => toasts.push(['success', message]),
}));
vi.mock('../confirm', () => ({
  confirmAction: async (request: { title: string; confirmLabel: string; cancelLabel?: string }) => {
    confirmations.asked.push(request);
    return confirmations.answer;
  },
}));

const { Captions, costText, isCreditsRefusal } = await import('./captions.svelte');

const generated = (content: Record<string, string>) => ({ success: true, data: { success: true, content, credits_used: 1 } });

function makeCaptions(selected = ['instagram', 'facebook']) {
  return new Captions({ selected: () => selected, postTitle: () => '' });
}

beforeEach(() => {
  vi.resetAllMocks();
  toasts.length = 0;
  confirmations.asked.length = 0;
  confirmations.answer = true;
});

describe('replacing the user\'s text', () => {
  it('writes empty platforms without asking, and over its own earlier text', async () => {
    const captions = makeCaptions();
    api.GeneratePost.mockResolvedValue(generated({ instagram: 'First\n#one', facebook: 'Second' }));
    await captions.generateAll();
    api.GeneratePost.mockResolvedValue(generated({ instagram: 'Again\n#two', facebook: 'Again' }));
    await captions.generateAll();
    expect(confirmations.asked).toEqual([]);
    expect(captions.settings.instagram).toMatchObject({ caption: 'Again', hashtags: 'two' });
  });

  it.each([
    ['Replace writes every platform', true, ['instagram', 'facebook'], 'Generated for instagram'],
    ['Keep mine writes only the platform without text', false, ['facebook'], 'My own words'],
  ])('%s', async (_, answer, sent, instagramCaption) => {
    const captions = makeCaptions();
    captions.settingsOf('instagram').caption = 'My own words';
    confirmations.answer = answer;
    api.GeneratePost.mockImplementation(async (_prompt: string, platforms: string[]) =>
      generated(Object.fromEntries(platforms.map((p) => [p, `Generated for ${p}`]))),
    );
    await captions.generateAll();
    expect(confirmations.asked).toEqual([
      expect.objectContaining({ title: 'Replace your caption?', confirmLabel: 'Replace', cancelLabel: 'Keep mine' }),
    ]);
    expect(api.GeneratePost).toHaveBeenCalledWith('social media post', sent, 'professional');
    expect(captions.settings.instagram.caption).toBe(instagramCaption);
    expect(captions.settings.facebook.caption).toBe('Generated for facebook');
  });

  it('Keep mine with nothing else to write sends nothing and spends nothing', async () => {
    const captions = makeCaptions(['youtube']);
    captions.settingsOf('youtube').title = 'My title';
    confirmations.answer = false;
    await captions.generateCaption('youtube');
    expect(api.GeneratePost).not.toHaveBeenCalled();
    expect(captions.settings.youtube.title).toBe('My title');
    expect(captions.generating).toBe(false);
  });

  it('a generated text the user then edited counts as the user\'s', async () => {
    const captions = makeCaptions(['instagram']);
    api.GeneratePost.mockResolvedValue(generated({ instagram: 'Generated' }));
    await captions.generateCaption('instagram');
    captions.settingsOf('instagram').caption += ' and edited';
    await captions.generateCaption('instagram');
    expect(confirmations.asked).toHaveLength(1);
  });
});

describe('credits', () => {
  it.each([
    [1, 'Uses 1 credit'],
    [2, 'Uses 2 credits'],
    [6, 'Uses 6 credits'],
  ])('%j platform(s): %j', (platforms, text) => expect(costText(platforms)).toBe(text));

  it.each([
    ['Not enough credits: this needs 2.0 and 0.5 remain.', true],
    ['Insufficient credit balance', true],
    ['Service unavailable', false],
    [undefined, false],
  ])('%j is a refusal for want of credits: %j', (error, expected) => expect(isCreditsRefusal(error)).toBe(expected));

  it('a refusal for want of credits stays with its panel, offers the subscription page, and goes with the next try', async () => {
    const captions = makeCaptions();
    api.GeneratePost.mockResolvedValueOnce({ success: false, error: 'Not enough credits: this needs 2.0 and 0.0 remain.' });
    await captions.generateAll();
    expect(captions.creditsRefusal).toEqual({ panel: 'all', message: 'Not enough credits: this needs 2.0 and 0.0 remain.' });
    expect(toasts.at(-1)).toEqual(['error', 'Not enough credits: this needs 2.0 and 0.0 remain.']);
    captions.openSubscriptionPage();
    expect(api.OpenUpgradePage).toHaveBeenCalledTimes(1);

    api.GeneratePost.mockResolvedValueOnce({ success: false, error: 'Service unavailable' });
    await captions.generateCaption('facebook');
    expect(captions.creditsRefusal).toBeNull();
  });
});
