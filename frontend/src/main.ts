import '@fontsource/inter/latin-400.css';
import '@fontsource/inter/latin-500.css';
import '@fontsource/inter/latin-600.css';
import '@fontsource/inter/latin-700.css';
import '@fontsource/inter/latin-ext-400.css';
import '@fontsource/inter/latin-ext-500.css';
import '@fontsource/inter/latin-ext-600.css';
import '@fontsource/inter/latin-ext-700.css';
import './app.css';

import { mount } from 'svelte';
import App from './App.svelte';
import { bridge } from './lib/bridge';

// Connect first: in browser mode this takes the token out of the address bar.
bridge();

export default mount(App, { target: document.getElementById('app')! });
