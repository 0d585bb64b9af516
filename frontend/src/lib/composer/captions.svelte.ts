// The texts of each platform (caption, hashtags, YouTube's title) and their
// generation by the service's text writer. Generated text never replaces
// what the user wrote without asking, every generate button says what it
// costs, and a refusal for want of credits offers the subscription page.

import { api } from '../api';
import { confirmAction } from '../confirm';
import { platformDisplay } from '../platforms';
import { showError, showSuccess } from '../stores/toasts';
import { parseTitledSections, splitHashtagLines } from './generatedText';
import { emptySettings, type PlatformSettings } from './scheduling';

export const TONES = [
  { value: 'professional', label: 'Professional' },
  { value: 'casual', label: 'Casual' },
  { value: 'humorous', label: 'Humorous' },
  { value: 'inspirational', label: 'Inspirational' },
  { value: 'educational', label: 'Educational' },
] as const;

const FALLBACK_PROMPT = 'social media post';

/** The service charges one credit per platform written for. */
export const CREDITS_PER_PLATFORM = 1;

/** "Uses 1 credit", "Uses 3 credits". */
export function costText(platforms: number): string {
  const credits = platforms * CREDITS_PER_PLATFORM;
  return `Uses ${credits} ${credits === 1 ? 'credit' : 'credits'}`;
}

/** Whether the service refused a generation for want of credits (its words name them). */
export function isCreditsRefusal(error: string | undefined): boolean {
  return /\bcredits?\b/i.test(error ?? '');
}

/** The texts a generation or the user put in, as one value to compare. */
const textsOf = (settings: PlatformSettings) =>
  JSON.stringify([settings.caption.trim(), settings.hashtags.trim(), settings.title.trim()]);
const EMPTY_TEXTS = textsOf(emptySettings());

/** Which panel a refusal belongs to: the shared one or a platform's. */
export type PanelId = 'all' | string;

/** What the captions need of the composer. */
export interface CaptionsHost {
  /** The chosen platforms, in their order. */
  selected(): string[];
  /** The step 2 title, the prompt when none is typed. */
  postTitle(): string;
}

export class Captions {
  /** One record per platform that reached step 3 or received generated text; kept when deselected. */
  settings = $state<Record<string, PlatformSettings>>({});
  sharedPrompt = $state('');
  sharedTone = $state('professional');
  generating = $state(false);
  /** The last generation refused for want of credits, shown in its panel with a way to get more. */
  creditsRefusal = $state.raw<{ panel: PanelId; message: string } | null>(null);

  #host: CaptionsHost;
  /** What the last generation put into each platform; anything else there was written by the user. */
  #generated = new Map<string, string>();

  constructor(host: CaptionsHost) {
    this.#host = host;
  }

  /** The platform's record, made empty the first time it is asked for. */
  settingsOf(platform: string): PlatformSettings {
    if (!Object.hasOwn(this.settings, platform)) this.settings[platform] = emptySettings();
    return this.settings[platform];
  }

  /** Replaces every record (a draft coming back). */
  replaceAll(settings: Record<string, PlatformSettings>): void {
    this.settings = settings;
    this.#generated.clear();
  }

  /** Copies another platform's caption and hashtags, for a platform left empty. */
  copyCaption(platform: string, from: string): void {
    const source = this.settingsOf(from);
    const target = this.settingsOf(platform);
    target.caption = source.caption;
    target.hashtags = source.hashtags;
  }

  toggleAiPanel(platform: string): void {
    const settings = this.settingsOf(platform);
    settings._aiOpen = !settings._aiOpen;
    if (settings._aiOpen && !settings._aiTone) settings._aiTone = TONES[0].value;
  }

  fillFromGenerated(platform: string, text: string): void {
    const settings = this.settingsOf(platform);
    Object.assign(settings, platform === 'youtube' ? parseTitledSections(text) : splitHashtagLines(text));
    this.#generated.set(platform, textsOf(settings));
  }

  /** Whether the platform holds text the user wrote (not left as a generation put it). */
  hasOwnText(platform: string): boolean {
    if (!Object.hasOwn(this.settings, platform)) return false;
    const texts = textsOf(this.settings[platform]);
    return texts !== EMPTY_TEXTS && texts !== this.#generated.get(platform);
  }

  private fallbackPrompt(): string {
    return this.sharedPrompt || this.#host.postTitle() || FALLBACK_PROMPT;
  }

  async generateAll(): Promise<void> {
    await this.generate('all', this.fallbackPrompt(), this.#host.selected(), this.sharedTone, 'Captions generated for all platforms');
  }

  async generateCaption(platform: string): Promise<void> {
    const settings = this.settingsOf(platform);
    const prompt = settings._aiPrompt || this.fallbackPrompt();
    const tone = settings._aiTone || this.sharedTone;
    await this.generate(platform, prompt, [platform], tone, `Caption generated for ${platformDisplay(platform).label}`);
  }

  /**
   * Asks before writing over the user's own text: "Replace" writes every
   * platform, "Keep mine" only those still without text of their own.
   * Returns the platforms to write; empty when nothing is left to do.
   */
  private async confirmReplace(platforms: string[]): Promise<string[]> {
    const own = platforms.filter((platform) => this.hasOwnText(platform));
    if (own.length === 0) return platforms;
    const names = own.map((platform) => platformDisplay(platform).label).join(', ');
    const replace = await confirmAction({
      title: 'Replace your caption?',
      message:
        own.length === platforms.length
          ? `The generated text would replace what you wrote for ${names}.`
          : `The generated text would replace what you wrote for ${names}. Keep mine writes only the other platforms.`,
      confirmLabel: 'Replace',
      cancelLabel: 'Keep mine',
      destructive: false,
    });
    return replace ? platforms : platforms.filter((platform) => !own.includes(platform));
  }

  private async generate(panel: PanelId, prompt: string, requested: string[], tone: string, done: string): Promise<void> {
    if (this.generating) return;
    const platforms = await this.confirmReplace(requested);
    if (platforms.length === 0) return;
    this.generating = true;
    this.creditsRefusal = null;
    try {
      const result = await api.GeneratePost(prompt, platforms, tone);
      const content = result.success ? result.data?.content : null;
      if (content) {
        for (const platform of platforms) this.fillFromGenerated(platform, content[platform] ?? '');
        showSuccess(done);
      } else {
        const message = result.error || 'Generation returned empty';
        if (isCreditsRefusal(result.error)) this.creditsRefusal = { panel, message };
        showError(message);
      }
    } catch {
      showError('AI generation failed');
    } finally {
      this.generating = false;
    }
  }

  /** The service's subscription page, where credits are bought. */
  openSubscriptionPage(): void {
    void api.OpenUpgradePage();
  }
}
