export function ScreenFrame({ children }) {
  return <div className="qv-screen">{children}</div>;
}
