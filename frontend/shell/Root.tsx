import { App } from './App';

/** Renders the workbench alone and passes it nothing. */
export function AppContainer() {
  return <App />;
}

export function Root() {
  return <AppContainer />;
}
